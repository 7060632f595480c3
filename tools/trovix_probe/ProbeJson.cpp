/*
 * Opens a media file or URL with libavformat and describes its streams and container as compact
 * JSON. probe() owns the format context from opening to closing and lends it to streamsJson(),
 * which adds one object per stream and then the container's. The append helpers build up one
 * shared string and end each member with a comma, so whoever closes an object has to turn the last
 * comma into the brace.
 */
#include "ProbeJson.h"

#include <cinttypes>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace trovix_probe {

namespace {

// Escapes the value but not the key, so keys have to be plain literals. The value must not be
// null, which is why callers substitute "unknown" first.
void appendString(std::string& out, const char* key, const char* value) {
    out += '"';
    out += key;
    out += "\":\"";
    for (const char* p = value; *p; ++p) {
        // Without the unsigned type, bytes from 0x80 up could be negative, fall below 0x20 and be
        // escaped as control characters; as it is, UTF-8 passes through unchanged.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\",";
}

void appendInt(std::string& out, const char* key, std::int64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64, value);
    out += '"';
    out += key;
    out += "\":";
    out += buf;
    out += ',';
}

// ffprobe prints times and durations as seconds with "%f"; a missing time is left out.
void appendTime(std::string& out, const char* key, std::int64_t ts, AVRational timeBase) {
    if (ts == AV_NOPTS_VALUE) return;
    char buf[64];
    // A tick count times its unit gives seconds: 90000 ticks of 1/90000 print as "1.000000".
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(ts) * av_q2d(timeBase));
    appendString(out, key, buf);
}

void appendStream(std::string& out, const AVStream& st) {
    const AVCodecParameters& par = *st.codecpar;
    out += '{';
    appendInt(out, "index", st.index);
    const AVCodecDescriptor* cd = avcodec_descriptor_get(par.codec_id);
    appendString(out, "codec_name", cd ? cd->name : "unknown");
    // A profile without a name is written as its number, and an unknown one is left out.
    if (const char* profile = avcodec_profile_name(par.codec_id, par.profile)) {
        appendString(out, "profile", profile);
    } else if (par.profile != FF_PROFILE_UNKNOWN) {
        appendString(out, "profile", std::to_string(par.profile).c_str());
    }
    const char* type = av_get_media_type_string(par.codec_type);
    appendString(out, "codec_type", type ? type : "unknown");
    if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
        appendInt(out, "width", par.width);
        appendInt(out, "height", par.height);
    }
    appendTime(out, "duration", st.duration, st.time_base);
    if (par.bit_rate > 0) appendString(out, "bit_rate", std::to_string(par.bit_rate).c_str());
    // "index" is written for every stream, so the last character here is always a comma.
    out.back() = '}';
}

std::string errorText(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

}  // namespace

std::string streamsJson(const AVFormatContext& ctx) {
    std::string out = "{\"streams\":[";
    for (unsigned i = 0; i < ctx.nb_streams; ++i) {
        if (i > 0) out += ',';
        appendStream(out, *ctx.streams[i]);
    }
    out += "],\"format\":{";
    // Container times count in units of 1/AV_TIME_BASE, that is microseconds: 2500000 gives
    // "2.500000".
    appendTime(out, "start_time", ctx.start_time, AVRational{1, AV_TIME_BASE});
    appendTime(out, "duration", ctx.duration, AVRational{1, AV_TIME_BASE});
    if (ctx.pb) {
        const std::int64_t size = avio_size(ctx.pb);
        // A negative size means the input can't tell its length, as with some network streams.
        if (size >= 0) appendString(out, "size", std::to_string(size).c_str());
    }
    if (ctx.bit_rate > 0) appendString(out, "bit_rate", std::to_string(ctx.bit_rate).c_str());
    // When no member was written the string still ends in "{", and the brace must be added rather
    // than replace it.
    if (out.back() == ',') out.back() = '}';
    else out += '}';
    out += '}';
    return out;
}

std::string probe(const std::string& url, std::string& error) {
    AVFormatContext* ctx = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &opts);
    // avformat_open_input leaves the options it didn't use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&opts);
    // A failed open has already released the context, so there is nothing to close on this path.
    if (rc < 0) {
        error = errorText(rc);
        return "";
    }
    rc = avformat_find_stream_info(ctx, nullptr);
    std::string json;
    if (rc < 0) {
        error = errorText(rc);
    } else {
        json = streamsJson(*ctx);
    }
    // Reached whether or not the analysis succeeded, since the input is open in both cases.
    avformat_close_input(&ctx);
    return json;
}

}  // namespace trovix_probe
