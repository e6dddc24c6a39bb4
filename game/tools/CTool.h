// A tool in Redovu Rev's hand while he builds, digs or idles at length: a model of its own that
// shows at his position, plays one clip and goes again when the clip ends. He owns four, one of
// each kind: 1 the building tool, 2 the hay-stack tool, 3 the digging tool, 4 the long-idle prop.
#pragma once

#include <cstdint>

class CAnimationManager;
class CDazedeDez;
class CModelReference;

class CTool {
public:
    CTool();
    virtual ~CTool();
    virtual bool Release();  // the model and its animation manager go; kind 0
    // The model of this kind with its animation manager and cel shading; false (after logging)
    // when one can't be had.
    virtual bool Initialise(CDazedeDez* owner, int32_t kind);
    virtual void Update(float dt);  // hides the tool and clears the owner's tool once the clip ends
    virtual void UpdateAnimation(float dt);
    // Shows the tool at the owner, turned to his facing at this moment, playing `clip` once over
    // `duration` seconds. A clip the kind has not is refused (logged) and the tool stays hidden.
    virtual void UseTool(int32_t clip, float duration);
    virtual bool LoadModelReference();
    virtual bool LoadAnimationManager();
    virtual bool LoadCelShading();

    // Whether a tool of that kind has that clip: 1 and 3 have clips 1-3, 2 and 4 only clip 1.
    static bool HasClip(int32_t kind, int32_t clip);

    int32_t GetKind() const { return m_iKind; }
    CModelReference* GetModelReference() const { return m_pModelReference; }
    CAnimationManager* GetAnimationManager() const { return m_pAnimationManager; }

private:
    int32_t            m_iKind;
    CModelReference*   m_pModelReference;
    CAnimationManager* m_pAnimationManager;
    CDazedeDez*        m_pOwner;
};
