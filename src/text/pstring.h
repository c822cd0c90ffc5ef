// Fixed-capacity string: every assignment cuts the value at the capacity,
// as the description language's strings do. Bytes are code page 437.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

template <std::size_t N>
class PString {
public:
    static constexpr std::size_t capacity = N;

    PString() = default;
    PString(std::string_view v) { assign(v); }
    PString(const char* c) { assign(std::string_view(c)); }
    PString(const std::string& v) { assign(std::string_view(v)); }
    template <std::size_t M>
    PString(const PString<M>& o) { assign(o.view()); }

    PString& operator=(std::string_view v) { assign(v); return *this; }
    PString& operator=(const char* c) { assign(std::string_view(c)); return *this; }
    PString& operator=(const std::string& v) { assign(std::string_view(v)); return *this; }
    template <std::size_t M>
    PString& operator=(const PString<M>& o) { assign(o.view()); return *this; }

    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }
    std::string_view view() const { return s_; }
    std::size_t size() const { return s_.size(); }
    bool empty() const { return s_.empty(); }
    char operator[](std::size_t i) const { return s_[i]; }
    void clear() { s_.clear(); }

    // Runs f on the underlying string, then cuts it back to the capacity.
    template <class F>
    void edit(F f) {
        f(s_);
        if (s_.size() > N) s_.resize(N);
    }

    friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }

private:
    void assign(std::string_view v) { s_.assign(v.data(), std::min(v.size(), N)); }
    std::string s_;
};

using Str255 = PString<255>;
using Str79 = PString<79>;
using Str33 = PString<33>;
using Str20 = PString<20>;
using Str10 = PString<10>;
