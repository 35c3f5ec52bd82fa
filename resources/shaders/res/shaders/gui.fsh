// One cell of the GUI atlas over its full height (the playhead).
uniform sampler2D texture;
uniform highp float start;
uniform highp float size;
uniform bool light;
varying highp vec4 texc;

void main()
{
    vec4 colour = texture2D(texture, vec2(start + size * texc.s, texc.t));
    if (light)
        colour.rgb = vec3(1.0) - colour.rgb;
    gl_FragColor = colour;
}
