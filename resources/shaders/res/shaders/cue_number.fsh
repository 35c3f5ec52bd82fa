// One digit of the GUI atlas: a cell restricted to the atlas's top tenth.
uniform sampler2D texture;
uniform highp float start;
uniform highp float size;
uniform bool light;
varying highp vec4 texc;

void main()
{
    vec4 colour = texture2D(texture, vec2(start + size * texc.s, 0.9 + 0.1 * texc.t));
    if (light)
        colour.rgb = vec3(1.0) - colour.rgb;
    gl_FragColor = colour;
}
