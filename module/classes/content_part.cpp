// ContentPartObj: one part of a multi-part message. A plain holder; the part
// is validated only when a message holding it is taken in by an engine.
#include "frame/class_builder.hpp"
#include "frame/repr.hpp"
#include "records/values.hpp"

namespace {

using kernel::ContentPartValue;
using OptText = std::optional<std::string>;

ContentPartValue text_part(std::string text) {
  ContentPartValue v;
  v.type = "text";
  v.text = std::move(text);
  return v;
}

ContentPartValue image_url(std::string url, OptText detail) {
  ContentPartValue v;
  v.type = "image";
  v.url = std::move(url);
  v.detail = std::move(detail);
  return v;
}

ContentPartValue image_base64(std::string data, std::string media_type, OptText detail) {
  ContentPartValue v;
  v.type = "image";
  v.data = std::move(data);
  v.media_type = std::move(media_type);
  v.detail = std::move(detail);
  return v;
}

ContentPartValue audio(std::string data, std::string media_type) {
  ContentPartValue v;
  v.type = "audio";
  v.data = std::move(data);
  v.media_type = std::move(media_type);
  return v;
}

std::string repr(const ContentPartValue& v) { return frame::Repr("ContentPart").str("type", v.type); }

const frame::Registration reg =
    frame::ClassBuilder<ContentPartValue>("ContentPartObj")
        .constructor_fields(frame::arg<&ContentPartValue::type>("type"),
                            frame::arg<&ContentPartValue::text>("text", frame::kept),
                            frame::arg<&ContentPartValue::url>("url", frame::kept),
                            frame::arg<&ContentPartValue::data>("data", frame::kept),
                            frame::arg<&ContentPartValue::media_type>("media_type", frame::kept),
                            frame::arg<&ContentPartValue::detail>("detail", frame::kept),
                            frame::arg<&ContentPartValue::call_id>("call_id", frame::kept),
                            frame::arg<&ContentPartValue::output>("output", frame::kept),
                            frame::arg<&ContentPartValue::is_error>("is_error", frame::kept))
        .field<&ContentPartValue::type>("type")
        .field<&ContentPartValue::text>("text")
        .field<&ContentPartValue::url>("url")
        .field<&ContentPartValue::data>("data")
        .field<&ContentPartValue::media_type>("media_type")
        .field<&ContentPartValue::detail>("detail")
        .field<&ContentPartValue::call_id>("call_id")
        .field<&ContentPartValue::output>("output")
        .field<&ContentPartValue::is_error>("is_error")
        .static_method<&text_part>("text_part", "text")
        .static_method<&image_url>("image_url", "url", frame::opt("detail", frame::none))
        .static_method<&image_base64>("image_base64", "data", "media_type", frame::opt("detail", frame::none))
        .static_method<&audio>("audio", "data", "media_type")
        .repr<&repr>()
        .done();

}  // namespace
