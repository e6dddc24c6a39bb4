// Cel shading for the game's models: a light ramp on texture stage 0 and an outline ramp on
// stage 1, both looked up by one coordinate the vertex program works out per vertex.
//
// Registers, as the game sends them before each draw (everything in object space):
//   c0-c3    the world-view-projection matrix, transposed, so each register is one column
//   c4       the scene's point light
//   c5       the camera
//   c6       the first material's colour
//   c7 + 3i  bone i as three rows (right.x, up.x, at.x, pos.x), (.y ...), (.z ...);
//            7 + 3 x 83 = 256, so 83 bones at most

float4x4 WorldViewProj  : register(c0);
float4   LightPosition  : register(c4);
float4   EyePosition    : register(c5);
float4   MaterialColour : register(c6);
float4   Bones[249]     : register(c7);

struct CelOutput
{
    float4 Position : POSITION;
    float4 Colour   : COLOR0;
    float2 Light    : TEXCOORD0;   // the light ramp: brighter facing the light
    float2 Outline  : TEXCOORD1;   // the outline ramp: darkest where the surface turns away from the eye
};

CelOutput CelShade(float3 P, float3 N)
{
    CelOutput Out;
    Out.Position = mul(float4(P, 1.0), WorldViewProj);
    Out.Colour = MaterialColour;
    float3 L = normalize(LightPosition.xyz - P);
    float3 E = normalize(EyePosition.xyz - P);
    Out.Light = float2(saturate(dot(N, L)), 0.5);
    Out.Outline = float2(saturate(dot(N, E)), 0.5);
    return Out;
}

CelOutput CelShadingVS(float3 Position : POSITION, float3 Normal : NORMAL)
{
    return CelShade(Position, normalize(Normal));
}

// The bone indices arrive as a D3DCOLOR, each already a register offset (bone x 3).
CelOutput CelShadingSkinVS(float3 Position : POSITION, float3 Normal : NORMAL,
                           float4 Weights : BLENDWEIGHT, float4 Indices : BLENDINDICES)
{
    int4 Bone = D3DCOLORtoUBYTE4(Indices);
    float4 p = float4(Position, 1.0);
    float4 n = float4(Normal, 0.0);
    float3 P = 0;
    float3 N = 0;
    for (int k = 0; k < 4; k++)
    {
        int i = Bone[k];
        P += Weights[k] * float3(dot(Bones[i], p), dot(Bones[i + 1], p), dot(Bones[i + 2], p));
        N += Weights[k] * float3(dot(Bones[i], n), dot(Bones[i + 1], n), dot(Bones[i + 2], n));
    }
    return CelShade(P, normalize(N));
}
