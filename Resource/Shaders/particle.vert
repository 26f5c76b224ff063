#version 330 core
// One instance per particle over a unit quad. Rotation is in radians; the depth is the emitter's
// (-40 while alive, 1 once dead, which puts a dead particle behind the camera, out of view).
layout(location = 0) in vec4 quad; // corner x, y and texture u, v
layout(location = 1) in vec3 instancePosition;
layout(location = 2) in float instanceRotation;
layout(location = 3) in vec2 instanceScale;
layout(location = 4) in vec4 instanceColor;
layout(location = 5) in vec2 instanceUV; // lower-left corner of the particle's cell

uniform mat4 projection; // projection x view
uniform vec2 UVsize;     // the cell's size; (1, 1) without a sprite sheet
// A particle whose alpha is at or below this shows nothing: the alpha test cuts every fragment of it
// (its alpha times its texels', at most the picture's greatest). It is put out of view, so the
// rasteriser never shades it. Below zero: none is cut.
uniform float alphaCut;

out vec2 uv;
out vec4 tint;

void main()
{
    vec2 corner = quad.xy * instanceScale;
    float c = cos(instanceRotation);
    float s = sin(instanceRotation);
    corner = vec2(c * corner.x - s * corner.y, s * corner.x + c * corner.y);
    gl_Position = projection * vec4(instancePosition.xy + corner, instancePosition.z, 1.0);
    uv = instanceUV + quad.zw * UVsize;
    tint = instanceColor;
    if (instanceColor.a <= alphaCut) gl_Position = vec4(0.0, 0.0, 2.0, 1.0);
}
