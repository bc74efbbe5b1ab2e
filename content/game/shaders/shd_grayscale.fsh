// The vertex colour times the texel, turned grey: the mean of its red, green
// and blue, with the product's alpha kept.
in vec4 v_Colour;
in vec2 v_TexCoord;

uniform sampler2D mv_BaseTexture;

out vec4 fragColour;

void main() {
  vec4 c = v_Colour * texture(mv_BaseTexture, v_TexCoord);
  float grey = (c.r + c.g + c.b) / 3.0;
  fragColour = vec4(grey, grey, grey, c.a);
}
