// A texture as it is (beat marks, flags, arrows).
uniform sampler2D texture;
uniform bool light;
varying highp vec4 texc;

void main()
{
    vec4 colour = texture2D(texture, texc.st);
    if (light)
        colour.rgb = vec3(1.0) - colour.rgb;
    gl_FragColor = colour;
}
