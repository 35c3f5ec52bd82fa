// The overlay layer: loop, slicer window, intro/outro tint and the end-of-track blink.
uniform sampler2D cueTexture;
uniform sampler2D guiTexture;
uniform highp float textureSize;
uniform mediump vec4 loopColor;
uniform highp float sliceNumberSize;
uniform highp float loopStart;
uniform highp float loopLength;
uniform highp float slicerStart;
uniform highp float slicerLength;
uniform mediump float blink;
uniform highp float introPos;
uniform highp float outroPos;
uniform highp float stretch;
varying highp vec4 texc;

void main()
{
    highp float s = texc.s;
    highp float t = texc.t;
    vec4 colour = vec4(0.0);
    bool inLoop = loopLength > 0.0 && s >= loopStart && s < loopStart + loopLength;
    if (slicerLength > 0.0 && s >= slicerStart && s < slicerStart + 8.0 * slicerLength) {
        bool strip = t < sliceNumberSize;
        if (inLoop)
            colour = strip ? vec4(0.3, 0.3, 0.3, 0.7) : vec4(0.08, 1.0, 0.08, 0.5);
        else
            colour = strip ? vec4(0.0, 0.0, 0.0, 0.7) : vec4(0.08, 0.42, 0.08, 0.5);
    } else if (inLoop) {
        colour = loopColor;
    }
    if (s < introPos || s > outroPos)
        colour = mix(vec4(1.0, 0.7, 0.7, 1.0), colour, t < 0.5 ? 0.30 : 0.50);
    gl_FragColor = colour * (blink * 0.8 + 0.2) + vec4(0.8, 0.32, 0.31, 0.8) * (1.0 - blink);
}
