// OHLC bars: stem, open tick to the left, close tick to the right (18 vertices per bar).
#ifdef VERTEX
layout(location = 0) in float x;
layout(location = 1) in float open_y;
layout(location = 2) in float high_y;
layout(location = 3) in float low_y;
layout(location = 4) in float close_y;
layout(location = 5) in float tick_w;
layout(location = 6) in float tick_h;
layout(location = 7) in float stem_w;
layout(location = 8) in float bull;
void main() {
  int quad = gl_VertexID / 6;
  int k = gl_VertexID - quad * 6;
  vec2 p;
  if (quad == 0) p = quad_corner(k, x - stem_w, x + stem_w, high_y, low_y);
  else if (quad == 1) p = quad_corner(k, x - tick_w, x, open_y - tick_h, open_y + tick_h);
  else p = quad_corner(k, x, x + tick_w, close_y - tick_h, close_y + tick_h);
  v_color = bull > 0.5 ? vec4(0.031, 0.600, 0.506, 1.0) : vec4(0.949, 0.212, 0.271, 1.0);
  gl_Position = pane_to_clip(p);
}
#endif
