// The waveform buffer unsoftened, for contexts that cannot build the blur.
uniform sampler2D texture;
varying highp vec4 texc;

void main()
{
    gl_FragColor = texture2D(texture, texc.st);
}
