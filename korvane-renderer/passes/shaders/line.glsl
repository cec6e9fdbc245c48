// Line, area and baseline charts: per segment a line quad and a fill quad towards the baseline.
#ifdef VERTEX
layout(location = 0) in float x0;
layout(location = 1) in float y0;
layout(location = 2) in float x1;
layout(location = 3) in float y1;
layout(location = 4) in float baseline_y;
layout(location = 5) in float fill;
layout(location = 6) in float above;
void main() {
  const float lw = 0.0012;
  float dx = x1 - x0;
  float dy = y1 - y0;
  float len = sqrt(dx * dx + dy * dy);
  vec2 n = len > 0.00005 ? vec2(-dy / len * lw, dx / len * lw) : vec2(0.0, lw);
  vec2 p0 = vec2(x0, y0);
  vec2 p1 = vec2(x1, y1);
  vec3 rgb = fill > 1.5 ? (above > 0.5 ? vec3(0.031, 0.600, 0.506) : vec3(0.949, 0.212, 0.271))
                        : vec3(0.161, 0.384, 1.0);
  int k = gl_VertexID;
  vec2 p;
  float alpha;
  if (k < 6) {
    if (k == 0) p = p0 - n;
    else if (k == 1) p = p1 - n;
    else if (k == 2) p = p0 + n;
    else if (k == 3) p = p1 - n;
    else if (k == 4) p = p1 + n;
    else p = p0 + n;
    alpha = 1.0;
  } else {
    float on_line = fill > 0.5 ? 0.28 : 0.0;
    if (k == 6) { p = p0; alpha = on_line; }
    else if (k == 7) { p = p1; alpha = on_line; }
    else if (k == 8) { p = vec2(x0, baseline_y); alpha = 0.0; }
    else if (k == 9) { p = p1; alpha = on_line; }
    else if (k == 10) { p = vec2(x1, baseline_y); alpha = 0.0; }
    else { p = vec2(x0, baseline_y); alpha = 0.0; }
  }
  v_color = vec4(rgb, alpha);
  gl_Position = pane_to_clip(p);
}
#endif
#ifdef FRAGMENT
#define OWN_FRAGMENT 1
in vec4 v_color;
out vec4 frag;
void main() {
  if (v_color.a < 0.005) discard;
  frag = v_color;
}
#endif
