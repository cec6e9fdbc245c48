// Grid lines: two vertices per line, each with its colour.
#ifdef VERTEX
layout(location = 0) in vec2 pos;
layout(location = 1) in vec4 color;
void main() {
  v_color = color;
  gl_Position = pane_to_clip(pos);
}
#endif
