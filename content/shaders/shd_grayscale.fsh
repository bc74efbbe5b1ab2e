// The texel's luminance (Rec. 601 weights) in place of its colour, then
// tinted by the vertex colour; alpha is the texel's times the vertex's.
in vec4 v_Colour;
in vec2 v_TexCoord;

uniform sampler2D mv_BaseTexture;

out vec4 fragColour;

void main() {
  vec4 texel = texture(mv_BaseTexture, v_TexCoord);
  float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
  fragColour = vec4(vec3(grey), texel.a) * v_Colour;
}
