// Shared by every chart shader: vertex helpers before the pass, and the pass-through fragment
// stage after it for passes without their own.
#ifdef VERTEX
out vec4 v_color;
vec4 pane_to_clip(vec2 p) { return vec4(2.0 * p.x - 1.0, 1.0 - 2.0 * p.y, 0.0, 1.0); }

// Corner k (0..5) of a quad: (left, top), (right, top), (left, bottom), (right, top),
// (right, bottom), (left, bottom).
vec2 quad_corner(int k, float x0, float x1, float y0, float y1) {
  if (k == 0) return vec2(x0, y0);
  if (k == 1) return vec2(x1, y0);
  if (k == 2) return vec2(x0, y1);
  if (k == 3) return vec2(x1, y0);
  if (k == 4) return vec2(x1, y1);
  return vec2(x0, y1);
}
#endif
#if defined(FRAGMENT) && !defined(OWN_FRAGMENT)
in vec4 v_color;
out vec4 frag;
void main() { frag = v_color; }
#endif
