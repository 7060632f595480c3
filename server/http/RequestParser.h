#pragma once
// Internal to the HTTP layer: Beast's HTTP/1.1 parser core feeding our own Request. Header
// fields go straight into Request::headers (Beast's own field container throws on a field over
// 64 KiB, which would escape the I/O loop); trailer fields are parsed and dropped. Body bytes
// collect in body() until the caller takes them after each read.
#include <string>
#include <string_view>

#include <boost/beast/http/basic_parser.hpp>

#include "http/Context.h"

namespace http {

// Larger request heads are refused with 431. Below 64 KiB, so that no field can reach a size
// any container of Beast refuses.
inline constexpr std::uint32_t kRequestHeadLimit = 60 * 1024;

class RequestParser final : public boost::beast::http::basic_parser<true> {
public:
    explicit RequestParser(Request& req) : req_(req) { header_limit(kRequestHeadLimit); }

    unsigned version() const { return version_; }
    // Body bytes parsed since the last take.
    std::string& body() { return body_; }

private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;
    using verb = boost::beast::http::verb;
    using field = boost::beast::http::field;

    void on_request_impl(verb, string_view method, string_view target, int version, error_code&) override {
        req_.method.assign(method.data(), method.size());
        req_.target.assign(target.data(), target.size());
        version_ = static_cast<unsigned>(version);
    }
    void on_response_impl(int, string_view, int, error_code& ec) override {
        ec = boost::beast::http::error::bad_method;  // a request parser never sees a status line
    }
    void on_field_impl(field, string_view name, string_view value, error_code&) override {
        if (headerDone_) return;  // a trailer field: nothing here uses them
        req_.headers.emplace(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
    }
    void on_header_impl(error_code&) override { headerDone_ = true; }
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    std::size_t on_body_impl(string_view data, error_code&) override {
        body_.append(data.data(), data.size());
        return data.size();
    }
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code&) override {
        body_.append(data.data(), data.size());
        return data.size();
    }
    void on_finish_impl(error_code&) override {}

    Request& req_;
    unsigned version_ = 11;
    bool headerDone_ = false;
    std::string body_;
};

}  // namespace http
