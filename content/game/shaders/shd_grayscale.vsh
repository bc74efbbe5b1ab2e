// Passes the vertex through the engine's world-view-projection matrix (points
// are row vectors, as the engine keeps them) with its colour and texture
// coordinate.
in vec3 in_Position;
in vec4 in_Colour;
in vec2 in_TextureCoord;

uniform mat4 mv_Matrices[5];   // view, projection, world, world-view, world-view-projection

out vec4 v_Colour;
out vec2 v_TexCoord;

void main() {
  gl_Position = vec4(in_Position, 1.0) * mv_Matrices[4];
  v_Colour = in_Colour;
  v_TexCoord = in_TextureCoord;
}
