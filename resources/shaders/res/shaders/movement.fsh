#version 150
// The moved picture: the texture where the mesh's code sent each point, or the even mix of
// both places with "blend" set. The places come from the map the mesh drew, pixel by pixel.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D tex;
uniform sampler2D coordinates;
uniform bool blend;
uniform bool fxaaEnabled;
uniform vec2 avsRenderSize;
FXAA_FILTER
vec3 at(vec2 p)
{
    return fxaaEnabled ? fxaa(tex, p, 1.0 / avsRenderSize) : texture(tex, p).rgb;
}
void main()
{
    vec4 source = texelFetch(coordinates, ivec2(gl_FragCoord.xy), 0);
    vec3 c = blend ? 0.5 * (at(source.xy) + at(source.zw)) : at(source.xy);
    fragColor = vec4(c, 0.99);
}
