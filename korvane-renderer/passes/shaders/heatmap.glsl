// Order-book heatmap: one textured quad over the whole viewport, texture row 0 at the top.
#ifdef VERTEX
out vec2 v_uv;
void main() {
  vec2 pos[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0),
                        vec2(1.0, 1.0));
  vec2 uv[6] = vec2[6](vec2(0.0, 1.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                       vec2(1.0, 0.0));
  v_uv = uv[gl_VertexID];
  gl_Position = vec4(pos[gl_VertexID], 0.0, 1.0);
}
#endif
#ifdef FRAGMENT
#define OWN_FRAGMENT 1
uniform sampler2D heatmap_texture;
in vec2 v_uv;
out vec4 frag;
void main() {
  vec4 c = texture(heatmap_texture, v_uv);
  if (c.a < 0.002) discard;
  frag = c;
}
#endif
