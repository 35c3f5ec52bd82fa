#version 150
// The final mix of the two visual decks.
in vec2 tc;
out vec4 fragColor;
uniform sampler2D leftTexture;
uniform sampler2D rightTexture;
uniform float crossfader;
uniform float leftVolume;
uniform float rightVolume;
uniform bool fxaaEnabled;
// Both decks show one picture: it is read once.
uniform bool samePicture;
uniform vec2 avsRenderSize;
// The pictures are half the window's size.
uniform bool halfPictures;
FXAA_FILTER
vec3 filtered(sampler2D t, vec2 uv, vec2 texel)
{
    return halfPictures ? fxaaHalf(t, uv, texel) : fxaa(t, uv, texel);
}
void main()
{
    vec2 texel = 1.0 / avsRenderSize;
    vec4 l = vec4(fxaaEnabled ? filtered(leftTexture, tc, texel) : texture(leftTexture, tc).rgb, 1.0);
    vec4 r = samePicture ? l : vec4(fxaaEnabled ? filtered(rightTexture, tc, texel) : texture(rightTexture, tc).rgb, 1.0);
    fragColor = l * (1.0 - crossfader) * leftVolume + r * crossfader * rightVolume;
}
