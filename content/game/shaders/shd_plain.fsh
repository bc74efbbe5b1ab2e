// The texel times the vertex colour, as drawing without a shader gives.
in vec4 v_Colour;
in vec2 v_TexCoord;

uniform sampler2D mv_BaseTexture;

out vec4 fragColour;

void main() {
  fragColour = v_Colour * texture(mv_BaseTexture, v_TexCoord);
}
