// Candle pass: 36 vertices per bar (wick, body, four one-point border stripes inside the body).
#ifdef VERTEX
layout(location = 0) in float x;
layout(location = 1) in float open_y;
layout(location = 2) in float high_y;
layout(location = 3) in float low_y;
layout(location = 4) in float cls_y;
layout(location = 5) in float width;
layout(location = 6) in float bull;
layout(location = 7) in float vp_w;
layout(location = 8) in float vp_h;
layout(location = 9) in vec4 body_color;
layout(location = 10) in vec4 border_color;
layout(location = 11) in vec4 wick_color;
void main() {
  int quad = gl_VertexID / 6;
  int k = gl_VertexID - quad * 6;
  float body_top = min(open_y, cls_y);
  float body_bot = max(open_y, cls_y);
  float px_w = width * vp_w;
  float t = clamp((px_w - 2.0) / 6.0, 0.0, 1.0);
  float bfrac = 0.25 + 0.10 * t;
  float ww = max(width * bfrac, 0.5 / vp_w);
  float wk = max(width * 0.05, 0.5 / vp_w);
  float bx = 1.0 / vp_w;
  float by = 1.0 / vp_h;
  vec2 p;
  if (quad == 0) {
    p = quad_corner(k, x - wk, x + wk, high_y, low_y);
    v_color = wick_color;
  } else if (quad == 1) {
    p = quad_corner(k, x - ww, x + ww, body_top, body_bot);
    v_color = body_color;
  } else {
    if (quad == 2) p = quad_corner(k, x - ww, x + ww, body_top, body_top + by);
    else if (quad == 3) p = quad_corner(k, x - ww, x + ww, body_bot - by, body_bot);
    else if (quad == 4) p = quad_corner(k, x - ww, x - ww + bx, body_top, body_bot);
    else p = quad_corner(k, x + ww - bx, x + ww, body_top, body_bot);
    v_color = border_color;
  }
  gl_Position = pane_to_clip(p);
}
#endif
