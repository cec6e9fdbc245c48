#include "korvane-app/alerts/alert_share.h"

#include "korvane-app/alerts/alert_fields.h"

#include "korvane-core/kit/base64url.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::alerts {

using kit::JsonValue;

namespace {

// These words are part of the link format, so changing one changes what links contain.
std::string_view share_text(CrossDirection d) {
  switch (d) {
    case CrossDirection::Above:
      return "Above";
    case CrossDirection::Below:
      return "Below";
    case CrossDirection::Either:
      return "Either";
  }
  return "Either";
}

// A built-in timeframe is its bare variant name; a custom one is an object with that name as key
// and the count as value. A reader has to accept both forms.
JsonValue timeframe_value(const Timeframe& tf) {
  JsonValue name(market::timeframe_variant_name(tf.kind));
  if (!tf.is_custom()) return name;
  JsonValue o = JsonValue::object();
  o.set(name.as_string(), JsonValue::from_u64(tf.count));
  return o;
}

// Tagged like a condition: a horizontal line at 100.5 becomes {"Horizontal": {"price": 100.5}}.
JsonValue shape_value(const TouchShape& shape) {
  JsonValue o = JsonValue::object();
  JsonValue f = JsonValue::object();
  if (const auto* h = std::get_if<TouchHorizontal>(&shape)) {
    kit::put_f64(f, "price", h->price);
    o.set("Horizontal", std::move(f));
  } else {
    const auto& t = std::get<TouchTrendline>(shape);
    kit::put_f64(f, "a1_price", t.a1_price);
    kit::put_i64(f, "a1_ts", t.a1_ts);
    kit::put_f64(f, "a2_price", t.a2_price);
    kit::put_i64(f, "a2_ts", t.a2_ts);
    o.set("Trendline", std::move(f));
  }
  return o;
}

// A position scope has an id to carry and so becomes an object; the other scopes are plain
// strings.
JsonValue scope_value(const PnlScope& s) {
  switch (s.kind) {
    case PnlScopeKind::Position: {
      JsonValue o = JsonValue::object();
      kit::put_str(o, "position", s.position_id.to_string());
      return o;
    }
    case PnlScopeKind::Daily:
      return JsonValue("daily");
    case PnlScopeKind::Total:
      return JsonValue("total");
  }
  return JsonValue("daily");
}

// One writer per field type; the field name picks the form.
struct FieldWriter {
  JsonValue& o;

  void operator()(std::string_view k, const std::string& v) { kit::put_str(o, k, v); }
  void operator()(std::string_view k, double v) { kit::put_f64(o, k, v); }
  // Without this overload a float would be promoted to double and written by put_f64.
  void operator()(std::string_view k, float v) { kit::put_f32(o, k, v); }
  void operator()(std::string_view k, std::uint32_t v) { kit::put_u32(o, k, v); }
  void operator()(std::string_view k, std::uint64_t v) { kit::put_u64(o, k, v); }
  void operator()(std::string_view k, std::int32_t v) { kit::put_i64(o, k, v); }
  void operator()(std::string_view k, const Uuid& v) { kit::put_str(o, k, v.to_string()); }
  void operator()(std::string_view k, const Timeframe& v) { o.set(k, timeframe_value(v)); }
  // Being a non-template, this wins over the enum template below, so directions get share_text
  // while other enums get row_text.
  void operator()(std::string_view k, CrossDirection v) { o.set(k, share_text(v)); }
  template <class E>
  requires std::is_enum_v<E>
  void operator()(std::string_view k, E v) { o.set(k, row_text(v)); }
  void operator()(std::string_view k, const TouchShape& v) { o.set(k, shape_value(v)); }
  void operator()(std::string_view k, const PnlScope& v) { o.set(k, scope_value(v)); }
  // Recurses, one level for each condition nested in another.
  void operator()(std::string_view k, const Box<AlertCondition>& v) { o.set(k, serialize_alert_condition(*v)); }
  void operator()(std::string_view k, const std::vector<AlertCondition>& v) {
    JsonValue a = JsonValue::array();
    for (const auto& c : v) a.push(serialize_alert_condition(c));
    o.set(k, std::move(a));
  }
  // An absent value still writes its key, with a default-built JsonValue.
  void operator()(std::string_view k, const std::optional<std::uint64_t>& v) {
    o.set(k, v ? JsonValue::from_u64(*v) : JsonValue());
  }
  // A fallback only matters to readers.
  template <class T, class F>
  void operator()(std::string_view k, const T& v, Or<F>) {
    (*this)(k, v);
  }
};

JsonValue fields_of(const AlertCondition& condition) {
  JsonValue o = JsonValue::object();
  FieldWriter w{o};
  std::visit([&w](const auto& c) { fields(c, w); }, condition.value);
  return o;
}

}  // namespace

JsonValue serialize_alert_condition(const AlertCondition& condition) {
  JsonValue out = JsonValue::object();
  out.set(variant_name(condition.kind()), fields_of(condition));
  return out;
}

std::string encode_alert_share_link(const AlertRecord& alert) {
  JsonValue doc = JsonValue::object();
  kit::RowFields<AlertRecord>::visit(alert, [&](const auto& c, const auto& v, const auto&...) {
    // The mark is tested at compile time, so a column without it is left out of the link and its
    // type needs no conversion to JsonValue.
    if constexpr (kit::marks_of<decltype(c)> & kAlertShared) {
      if constexpr (std::is_same_v<std::decay_t<decltype(v)>, AlertCondition>)
        doc.set(c.name, serialize_alert_condition(v));
      else
        doc.set(c.name, v);
    }
  });
  doc.set("v", 1);
  std::string json;
  json.reserve(128);
  kit::write_json(json, doc, kit::JsonStyle::Compact);
  return "korvane://alert/" + kit::base64url_encode(std::string_view(json));
}

}  // namespace korvane::alerts
