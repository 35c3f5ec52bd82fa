#version 150
// Where each pixel of the moved picture takes its colour from, as the mesh interpolates it:
// the first source coordinate in red and green, the second in blue and alpha. The moved
// picture is then drawn from this map in one full-screen pass, so the costly texture reads
// run once a pixel rather than once for each small triangle that touches it.
in vec2 source0;
in vec2 source1;
out vec4 fragColor;
void main()
{
    fragColor = vec4(source0, source1);
}
