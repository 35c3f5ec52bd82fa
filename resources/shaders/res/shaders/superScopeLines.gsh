#version 150
// One segment p1-p2 of the polyline, with its neighbours p0 and p3: a band sizeInPixels to
// each side, mitred where the line turns gently, with a bevel at p1 where it turns sharply.
// Works in pixels from the picture's centre.
layout(lines_adjacency) in;
layout(triangle_strip, max_vertices = 7) out;
in vec4 pointColor[];
out vec4 lineColor;
flat out vec2 segmentStart;
flat out vec2 segmentEnd;
out vec2 position;
uniform vec2 avsRenderSize;
uniform float sizeInPixels;
uniform float miterLimit;

vec2 toPixels(vec4 p) { return p.xy / p.w * avsRenderSize / 2.0; }
// From the centre, y up, to the picture's pixels, y down from the top.
vec2 fromTop(vec2 p) { return vec2(p.x + avsRenderSize.x / 2.0, avsRenderSize.y / 2.0 - p.y); }
vec2 normalTo(vec2 t) { return vec2(-t.y, t.x); }

void emit(vec2 p, vec4 colour)
{
    gl_Position = vec4(p / (avsRenderSize / 2.0), 0.5, 1.0);
    position = fromTop(p);
    lineColor = colour;
    EmitVertex();
}

void main()
{
    vec2 p0 = toPixels(gl_in[0].gl_Position);
    vec2 p1 = toPixels(gl_in[1].gl_Position);
    vec2 p2 = toPixels(gl_in[2].gl_Position);
    vec2 p3 = toPixels(gl_in[3].gl_Position);
    float size = sizeInPixels;
    vec2 d1 = p2 - p1;
    segmentStart = fromTop(p1);
    segmentEnd = fromTop(p2);
    if (dot(d1, d1) <= 1e-4) {
        // No direction: a square around p1, which the fragment stage rounds to a dot.
        emit(p1 + vec2(-size, -size), pointColor[1]);
        emit(p1 + vec2(size, -size), pointColor[1]);
        emit(p1 + vec2(-size, size), pointColor[1]);
        emit(p1 + vec2(size, size), pointColor[1]);
        EndPrimitive();
        return;
    }
    vec2 t1 = normalize(d1);
    vec2 m1 = normalTo(t1);

    vec2 miter1 = m1;
    float width1 = size;
    vec2 d0 = p1 - p0;
    if (dot(d0, d0) > 1e-4) {
        vec2 t0 = normalize(d0);
        vec2 m0 = normalTo(t0);
        if (dot(t0, t1) >= -miterLimit) {
            miter1 = normalize(m0 + m1);
            width1 = size / dot(miter1, m1);
        } else {
            if (dot(t0, m1) > 0.0) {
                emit(p1 + size * m0, pointColor[1]);
                emit(p1 + size * m1, pointColor[1]);
            } else {
                emit(p1 - size * m1, pointColor[1]);
                emit(p1 - size * m0, pointColor[1]);
            }
            emit(p1, pointColor[1]);
            EndPrimitive();
        }
    }

    vec2 miter2 = m1;
    float width2 = size;
    vec2 d2 = p3 - p2;
    if (dot(d2, d2) > 1e-4) {
        vec2 t2 = normalize(d2);
        if (dot(t1, t2) >= -miterLimit) {
            miter2 = normalize(m1 + normalTo(t2));
            width2 = size / dot(miter2, m1);
        }
    }

    emit(p1 + width1 * miter1, pointColor[1]);
    emit(p1 - width1 * miter1, pointColor[1]);
    emit(p2 + width2 * miter2, pointColor[2]);
    emit(p2 - width2 * miter2, pointColor[2]);
    EndPrimitive();
}
