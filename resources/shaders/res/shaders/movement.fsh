#version 150
// The moved picture: the texture where the mesh's code sent each point, or the even mix of
// both places with "blend" set.
in vec2 source0;
in vec2 source1;
out vec4 fragColor;
uniform sampler2D tex;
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
    vec3 c = blend ? 0.5 * (at(source0) + at(source1)) : at(source0);
    fragColor = vec4(c, 0.99);
}
