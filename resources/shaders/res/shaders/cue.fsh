// One row of the cue-label image.
uniform sampler2D texture;
uniform highp float index;
uniform highp float size;
uniform bool light;
varying highp vec4 texc;

void main()
{
    vec4 colour = texture2D(texture, vec2(texc.s, index + size * texc.t));
    if (light)
        colour.rgb = vec3(1.0) - colour.rgb;
    gl_FragColor = colour;
}
