// The composite: the softened waveform under the overlay layer.
uniform sampler2D texture;
uniform sampler2D textureGrid;
uniform bool light;
varying highp vec4 texc;

void main()
{
    vec4 g = texture2D(textureGrid, texc.st);
    vec4 colour = texture2D(texture, texc.st) * (1.0 - g.a) + g * g.a;
    if (light)
        colour.rgb = vec3(1.0) - colour.rgb;
    gl_FragColor = colour;
}
