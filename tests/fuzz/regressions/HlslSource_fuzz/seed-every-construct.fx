// Seed: every construct of the subset, in the entry point the first byte picks.
float4x4 M : register(c0);
row_major float3x4 R : register(c4);
float4 K[8] : register(c8);
static const float S[3] = {1.0, 2.0, 0.5};
struct Out { float4 Pos : POSITION; float4 Col : COLOR0; float2 Uv : TEXCOORD0; float Fog : FOG; };
float Shade(float3 n, float3 l) { return saturate(dot(normalize(n), l)); }
Out CelShadingSkinVS(float4 p : POSITION, float3 n : NORMAL, float4 c : COLOR0, float2 uv : TEXCOORD0)
{
    Out o;
    o.Pos = mul(p, M);
    int4 b = D3DCOLORtoUBYTE4(c);
    float4 acc = 0;
    for (int i = 0; i < 3; i++) acc += K[b[i] + 1] * S[i];
    if (p.x > 0 && uv.y <= 1) acc.xz = mul(R, p).yx; else acc.w = lerp(1, 2, uv.x);
    o.Col = clamp(acc * Shade(n, K[0].xyz), 0, 1);
    o.Uv = uv.x > 0.5 ? uv : float2(length(n), abs(-uv.y));
    o.Fog = pow(max(p.z, 0.001), 2) / (1 + p.w);
    return o;
}
