// Volume band: one quad per bar in fixed rising and falling colours.
#ifdef VERTEX
layout(location = 0) in float x;
layout(location = 1) in float y_top;
layout(location = 2) in float y_bot;
layout(location = 3) in float width;
layout(location = 4) in float bull;
void main() {
  float hw = width * 0.42;
  vec2 p = quad_corner(gl_VertexID, x - hw, x + hw, y_top, y_bot);
  v_color = bull > 0.5 ? vec4(0.031, 0.600, 0.506, 0.38) : vec4(0.949, 0.212, 0.271, 0.38);
  gl_Position = pane_to_clip(p);
}
#endif
