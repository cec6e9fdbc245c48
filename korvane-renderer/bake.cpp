/*
 * Renders charts into offscreen textures and skips the redraw when a chart's inputs have not
 * changed. run_bakes passes each callback to bake_chart_texture, which reduces the inputs to a
 * BakeKey, compares it with the key of the last bake and, if needed, fills vertex buffers from the
 * candle series and draws them into the chart's target. Buffers, target and key live in one state
 * per chart id, created on first use and dropped by prune_chart_gpu_states. Heatmap images share
 * that state but go straight from pixels to a texture. The GL work needs a current context.
 */
#include "korvane-renderer/bake.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "korvane-core/kit/clock.h"
#include "korvane-core/kit/saturating_cast.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-renderer/gl/gl_errors.h"
#include "korvane-renderer/gl/gl_objects.h"
#include "korvane-renderer/passes/pipelines.h"

namespace korvane::renderer {

namespace {

// Rounds x to a multiple of q (halves away from zero); non-finite input is kept.
float quantise(float x, float q) {
  if (!std::isfinite(x) || !std::isfinite(q) || q == 0.0f) return x;
  return std::round(x / q) * q;
}

// Monotonic time, so a change of the wall clock can't stall or hurry the throttle.
std::int64_t mono_ms(const kit::Clock& c) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(c.now_mono().time_since_epoch()).count();
}

}  // namespace

// Values are rounded so that tiny jitter gives the same key. A new field must also go into the
// hash below and, unless it may wait for the throttle, into the structural test in decide_bake;
// left out of the hash, its change alone would leave a stale picture standing.
BakeKey compute_bake_key(const ChartPaintCallback& cb) {
  BakeKey k;
  const ChartViewport& v = cb.viewport;
  static const market::CandleSeries empty;
  const market::CandleSeries& s = cb.series ? *cb.series : empty;
  k.colour_hash = kit::siphash13(cb.colors.data(), sizeof(cb.colors));
  k.series_len = s.size();
  k.revision = s.revision;
  if (!s.empty()) {
    k.last_close = s.close.back();
    k.last_high = s.high.back();
    k.last_low = s.low.back();
  }
  k.first_index = v.first_index;
  k.position = std::round(viewport_position(v) * 64.0) / 64.0;
  k.end = visible_end(v, s.size());
  // One step is 1/4096 of the visible price range, so a range of 40.96 gives steps of 0.01. The
  // lower bound keeps the step above zero when both limits are equal.
  float q = std::max(v.price_max - v.price_min, 1.1920929e-7f) / 4096.0f;
  k.price_min = quantise(v.price_min, q);
  k.price_max = quantise(v.price_max, q);
  k.height = std::isfinite(v.height) ? std::round(v.height) : v.height;
  k.bar_spacing = std::isfinite(v.bar_spacing) ? std::round(v.bar_spacing * 4.0f) / 4.0f : v.bar_spacing;
  k.volume_fraction = quantise(v.volume_fraction, 0.005f);
  // Compare mode always draws lines, so changing the chosen type under it causes no bake.
  k.chart_type = cb.compare_mode ? kChartLine : cb.chart_type;
  k.compare_mode = cb.compare_mode;
  k.minute_coloring = cb.minute_coloring;
  k.grid_visible = cb.colors[1][3] > 0.0f;
  k.target_width = cb.has_target ? cb.target_width : 0;
  k.target_height = cb.has_target ? cb.target_height : 0;

  kit::SipHasher13 h;
  h.write_u64(k.series_len);
  h.write_u64(k.revision);
  h.write_f32(k.last_close);
  h.write_f32(k.last_high);
  h.write_f32(k.last_low);
  h.write_u64(k.first_index);
  h.write_f64(k.position);
  h.write_u64(k.end);
  h.write_f32(k.price_min);
  h.write_f32(k.price_max);
  h.write_f32(k.height);
  h.write_f32(k.bar_spacing);
  h.write_f32(k.volume_fraction);
  h.write_u64(k.colour_hash);
  h.write_u8(k.chart_type);
  h.write_bool(k.compare_mode);
  h.write_bool(k.minute_coloring);
  h.write_bool(k.grid_visible);
  h.write_u32(k.target_width);
  h.write_u32(k.target_height);
  k.input_hash = h.finish();
  return k;
}

// Equal hashes skip; a change in view, size, style or bar count bakes at once. What remains is a
// new revision or last price, which waits until 250 ms have passed since the stored bake: stored
// at 1000, it is throttled at 1249 and baked at 1250. The caller does not store a throttled key,
// so the change stays pending.
BakeDecision decide_bake(const std::optional<BakeKey>& stored, std::int64_t stored_ms, const BakeKey& key,
                         std::int64_t now_ms) {
  if (!stored) return BakeDecision::Bake;
  const BakeKey& o = *stored;
  if (o.input_hash == key.input_hash) return BakeDecision::Skip;
  // Floats compare by their bits so that a NaN key still counts as unchanged.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  bool structural =
      o.first_index != key.first_index || o.position != key.position || o.end != key.end ||
      !same(o.price_min, key.price_min) || !same(o.price_max, key.price_max) || !same(o.height, key.height) ||
      !same(o.bar_spacing, key.bar_spacing) || o.series_len != key.series_len || o.chart_type != key.chart_type ||
      o.minute_coloring != key.minute_coloring || o.grid_visible != key.grid_visible ||
      !same(o.volume_fraction, key.volume_fraction) || o.colour_hash != key.colour_hash ||
      o.target_width != key.target_width || o.target_height != key.target_height || o.compare_mode != key.compare_mode;
  if (structural) return BakeDecision::Bake;
  return now_ms - stored_ms > 249 ? BakeDecision::Bake : BakeDecision::Throttled;
}

// Sides grow in steps of 32, so small resizes keep the same target and need no new allocation: 300
// points at 1.5 give 450 pixels, which become 480, as do 470. The smallest result is 32 and the
// largest 4096.
std::uint32_t render_target_side(float points, float pixels_per_point) {
  auto px = kit::saturating_cast<std::int64_t>(std::round(static_cast<double>(points) * pixels_per_point));
  px = std::max<std::int64_t>(px, 2);
  px = std::min<std::int64_t>((px + 31) / 32 * 32, 4096);
  return static_cast<std::uint32_t>(px);
}

namespace {

struct PassSlot {
  gl::Buffer buffer;
  std::uint32_t count = 0;
};

struct HeatmapSlot {
  gl::Texture texture;
  // Weak, so the slot does not keep an old image alive, yet a new image at a reused address is not
  // mistaken for it.
  std::weak_ptr<const HeatmapImage> written;
  std::uint64_t serial = 0;  // of the image the texture holds, 0 when not numbered
};

// An empty key forces the next bake. renders counts successful draws and tells texture_of whether
// the target holds a picture.
struct ChartGpuState {
  std::optional<BakeKey> key;
  std::int64_t bake_ms = 0;
  PassSlot grid, candle, ohlc, line, volume;
  gl::Texture target;
  gl::Framebuffer fbo;
  bool fbo_complete = false;
  std::optional<HeatmapSlot> heatmap;
  std::uint64_t renders = 0;
};

// Saves the bindings a bake changes and puts them back, so the GUI's own renderer finds the
// state it left.
class SavedGlState {
 public:
  // Must be built before the first binding changes and outlive the GL calls it guards.
  SavedGlState() {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer_);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
    blend_ = glIsEnabled(GL_BLEND);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
  }
  ~SavedGlState() {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(fbo_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glUseProgram(static_cast<GLuint>(program_));
    glBindVertexArray(static_cast<GLuint>(vao_));
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
    blend_ ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    scissor_ ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
  }
  SavedGlState(const SavedGlState&) = delete;
  SavedGlState& operator=(const SavedGlState&) = delete;

 private:
  GLint fbo_ = 0, viewport_[4] = {}, program_ = 0, vao_ = 0, buffer_ = 0, texture_ = 0;
  GLfloat clear_[4] = {};
  GLboolean blend_ = GL_FALSE, scissor_ = GL_FALSE;
};

template <class T>
void upload(PassSlot& slot, const std::vector<T>& records) {
  // The count is set even for an empty list: 0 makes render skip the pass, whatever the buffer
  // still holds.
  slot.count = static_cast<std::uint32_t>(records.size());
  if (records.empty()) return;
  if (!slot.buffer) slot.buffer = gl::Buffer::create();
  slot.buffer.upload(records.data(), records.size() * sizeof(T));
}

}  // namespace

struct ChartRenderer::Impl {
  ChartPipelines pipes;
  std::shared_ptr<const kit::Clock> clock;
  std::unordered_map<std::uint32_t, ChartGpuState> states;

  // Rebuilds the vertex buffers. The scratch vectors in pipes are shared by all charts, so each is
  // uploaded before anything else refills it.
  void fill(ChartGpuState& st, const ChartPaintCallback& cb, std::uint8_t type) {
    static const market::CandleSeries empty;
    const market::CandleSeries& s = cb.series ? *cb.series : empty;
    const ChartViewport& v = cb.viewport;
    fill_grid_vertices(pipes.grid_scratch, v, cb.colors[1]);
    upload(st.grid, pipes.grid_scratch);
    fill_volume_records(pipes.volume_scratch, s, v);
    upload(st.volume, pipes.volume_scratch);
    // Cleared so that a chart whose type changed does not draw the old type's records as well.
    st.candle.count = st.ohlc.count = st.line.count = 0;
    const CandleColors rising{cb.colors[3], cb.colors[4], cb.colors[5]};
    const CandleColors falling{cb.colors[6], cb.colors[7], cb.colors[8]};
    switch (type) {
      case 0:  // Candlestick
      case 2:  // HeikinAshi
      case kChartRenko:
        fill_candle_records(pipes.candle_scratch, s, v, rising, falling, type == 0 && cb.minute_coloring, 60000);
        upload(st.candle, pipes.candle_scratch);
        break;
      case 1:
        fill_ohlc_records(pipes.ohlc_scratch, s, v);
        upload(st.ohlc, pipes.ohlc_scratch);
        break;
      case kChartLine:
      case 4:
      case 5:
        // The chart type's distance from kChartLine becomes the LineFill, so the two numberings
        // have to keep the same order.
        fill_line_records(pipes.line_scratch, s, v, static_cast<LineFill>(type - kChartLine));
        upload(st.line, pipes.line_scratch);
        break;
      case 6:
        fill_histogram_records(pipes.candle_scratch, s, v, v.price_min, rising, falling);
        upload(st.candle, pipes.candle_scratch);
        break;
      default:  // Footprint, Heatmap: grid only
        break;
    }
  }

  // False when nothing could be rendered (the previous picture stays).
  bool render(ChartGpuState& st, const ChartPaintCallback& cb, std::uint8_t type) {
    std::uint32_t w = std::clamp<std::uint32_t>(cb.target_width, 2, 4096);
    std::uint32_t h = std::clamp<std::uint32_t>(cb.target_height, 2, 4096);
    if (!st.target) {
      st.target = gl::Texture::create();
      st.fbo = gl::Framebuffer::create();
      st.fbo_complete = false;
    }
    // Storage is reallocated only when the size changes. Completeness is remembered from the
    // attach, so a target that failed keeps failing until its size changes.
    if (st.target.width() != w || st.target.height() != h) {
      st.target.allocate(w, h);
      st.fbo_complete = st.fbo.attach(st.target);
    } else {
      // Viewport, clear and draws act on the bound framebuffer, so a reused target has to be bound
      // again.
      glBindFramebuffer(GL_FRAMEBUFFER, st.fbo.name());
    }
    if (!st.fbo_complete) {
      gl::report_once("chart_rtt_bake", "offscreen framebuffer incomplete");
      return false;
    }
    glViewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glClearColor(static_cast<float>(cb.clear_color[0]), static_cast<float>(cb.clear_color[1]),
                 static_cast<float>(cb.clear_color[2]), static_cast<float>(cb.clear_color[3]));
    glClear(GL_COLOR_BUFFER_BIT);
    set_chart_blend_state();
    // Later passes paint over earlier ones, so the grid goes first and the volume last.
    if (st.grid.count) draw_grid_pass(pipes, st.grid.buffer, st.grid.count);
    if (st.candle.count) draw_candle_pass(pipes, st.candle.buffer, st.candle.count);
    if (st.ohlc.count) draw_ohlc_pass(pipes, st.ohlc.buffer, st.ohlc.count);
    if (st.line.count) draw_line_pass(pipes, st.line.buffer, st.line.count);
    if (st.volume.count && cb.viewport.volume_fraction > 0.0f && type <= kChartRenko)
      draw_volume_pass(pipes, st.volume.buffer, st.volume.count);
    return !gl::drain_errors("chart_rtt_bake");
  }
};

ChartRenderer::ChartRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ChartRenderer::~ChartRenderer() = default;

std::expected<std::unique_ptr<ChartRenderer>, std::string> ChartRenderer::create(
    std::shared_ptr<const kit::Clock> clock) {
  // Errors left over from earlier GL use are drained here, so they are not blamed on the
  // pipelines.
  gl::drain_errors("before install_chart_renderer");
  auto pipes = create_chart_pipelines();
  if (!pipes) return std::unexpected(pipes.error());
  auto impl = std::make_unique<Impl>();
  impl->pipes = std::move(*pipes);
  impl->clock = clock ? std::move(clock) : kit::system_clock();
  return std::unique_ptr<ChartRenderer>(new ChartRenderer(std::move(impl)));
}

// A target exists from the first attempt on, even a failed one, so renders decides whether there
// is something to show.
std::optional<std::uint32_t> ChartRenderer::texture_of(std::uint32_t chart_id) const {
  auto it = impl_->states.find(chart_id);
  if (it == impl_->states.end() || !it->second.target || it->second.renders == 0) return std::nullopt;
  return it->second.target.name();
}

std::optional<std::uint32_t> ChartRenderer::heatmap_texture_of(std::uint32_t chart_id) const {
  auto it = impl_->states.find(chart_id);
  if (it == impl_->states.end() || !it->second.heatmap) return std::nullopt;
  return it->second.heatmap->texture.name();
}

ChartRenderer::BakeCounts ChartRenderer::run_bakes(std::span<const ChartPaintCallback> bakes) {
  BakeCounts counts;
  if (bakes.empty()) return counts;
  // Saved once around the whole batch; an empty batch returns before any GL query.
  SavedGlState saved;
  for (const ChartPaintCallback& cb : bakes)
    ++(bake_chart_texture(cb) == BakeDecision::Bake ? counts.rebuilt : counts.reused);
  return counts;
}

BakeDecision ChartRenderer::bake_chart_texture(const ChartPaintCallback& cb) {
  ChartGpuState& st = impl_->states[cb.chart_id];
  BakeKey key = compute_bake_key(cb);
  std::int64_t now = mono_ms(*impl_->clock);
  BakeDecision d = decide_bake(st.key, st.bake_ms, key, now);
  if (d != BakeDecision::Bake) return d;
  impl_->fill(st, cb, key.chart_type);
  // Without a target only the buffers are refreshed, and that counts as a finished bake.
  if (!cb.has_target) {
    st.key = key;
    st.bake_ms = now;
    return d;
  }
  if (impl_->render(st, cb, key.chart_type)) {
    st.key = key;
    st.bake_ms = now;
    ++st.renders;
  } else {
    // Try again on the next frame; the texture keeps whatever it showed.
    st.key.reset();
  }
  return d;
}

// Uploads as little as possible: nothing if the texture already holds this image, only the changed
// columns if it holds the image this one is based on, otherwise all pixels. An unusable image,
// such as 200 by 100 with fewer than 80000 bytes, drops the texture.
void ChartRenderer::prepare_heatmap_texture(const HeatmapPaintCallback& cb) {
  ChartGpuState& st = impl_->states[cb.chart_id];
  const HeatmapImage* img = cb.image.get();
  if (img == nullptr || img->width == 0 || img->height == 0 || img->pixels.empty() ||
      img->pixels.size() < std::size_t{img->width} * img->height * 4) {
    st.heatmap.reset();
    return;
  }
  if (!st.heatmap) st.heatmap.emplace(HeatmapSlot{gl::Texture::create(), {}});
  HeatmapSlot& slot = *st.heatmap;
  auto held = slot.written.lock();
  const bool same_size = slot.texture.width() == img->width && slot.texture.height() == img->height;
  if (held.get() == img && same_size) return;
  // With serial 7 in the texture, an image of base 7 needs only its changed columns, while one of
  // base 8 builds on an image the texture never received and is uploaded whole. Base 0 names no
  // predecessor.
  if (same_size && img->base != 0 && slot.serial == img->base) {
    for (const auto& [x0, x1] : img->changed) slot.texture.upload_rgba8_columns(x0, x1, img->pixels.data());
  } else {
    slot.texture.upload_rgba8(img->width, img->height, img->pixels.data());
  }
  slot.written = cb.image;
  slot.serial = img->serial;
  gl::drain_errors("heatmap_texture");
}

void ChartRenderer::prune_chart_gpu_states(std::span<const std::uint32_t> existing) {
  // Ids are gathered first because erasing inside the range loop would invalidate its iterator.
  std::vector<std::uint32_t> gone;
  for (const auto& [id, st] : impl_->states)
    if (std::find(existing.begin(), existing.end(), id) == existing.end()) gone.push_back(id);
  for (std::uint32_t id : gone) impl_->states.erase(id);
}

std::size_t ChartRenderer::state_count() const { return impl_->states.size(); }

std::uint64_t ChartRenderer::render_count(std::uint32_t chart_id) const {
  auto it = impl_->states.find(chart_id);
  return it == impl_->states.end() ? 0 : it->second.renders;
}

// Returns RGBA rows from the top down, or an empty vector when there is no complete target or GL
// reports an error.
std::vector<std::uint8_t> ChartRenderer::read_target_pixels(std::uint32_t chart_id) const {
  auto it = impl_->states.find(chart_id);
  if (it == impl_->states.end() || !it->second.target || !it->second.fbo_complete) return {};
  const ChartGpuState& st = it->second;
  std::uint32_t w = st.target.width(), h = st.target.height();
  std::vector<std::uint8_t> bottom_up(std::size_t{w} * h * 4);
  SavedGlState saved;
  glBindFramebuffer(GL_FRAMEBUFFER, st.fbo.name());
  // Rows of w * 4 bytes fit an alignment of 4 without padding, which the row arithmetic below
  // relies on.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  if (gl::drain_errors("read_target_pixels")) return {};
  std::vector<std::uint8_t> top_down(bottom_up.size());
  const std::size_t row = std::size_t{w} * 4;
  // glReadPixels delivers the bottom row first, so with h = 3 output row 0 comes from input row 2.
  for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&top_down[y * row], &bottom_up[(h - 1 - y) * row], row);
  return top_down;
}

}  // namespace korvane::renderer
