#version 330 core
// Sprites, Spine meshes and (through text.vert) glyphs. "Projection" is the whole
// projection x view x model matrix; "UVcoords" is the texture rectangle (u, v, width, height).
// The sprite and text programs pin their shared uniforms to the same locations where the driver
// allows it, so the renderer may write either program's uniforms at the locations of the other.
#extension GL_ARB_explicit_uniform_location : enable
#ifdef GL_ARB_explicit_uniform_location
#define AT(n) layout(location = n)
#else
#define AT(n)
#endif

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;

AT(0) uniform mat4 Projection;
AT(4) uniform vec4 UVcoords;

out vec2 uv;

void main()
{
    uv = UVcoords.xy + texCoord * UVcoords.zw;
    gl_Position = Projection * vec4(position, 0.0, 1.0);
}
