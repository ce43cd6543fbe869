#pragma once
// libjpeg's errors as a jump back to the caller instead of exit(), and its
// warnings unprinted. Between setjmp and the longjmp only plain C data may
// live on the stack.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace zarid::libjpeg {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline void onError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
inline void onMessage(j_common_ptr) {}

// Makes `err` the error manager of a codec: the caller sets up `err.jump`.
inline jpeg_error_mgr* install(ErrorManager& err) {
    jpeg_std_error(&err.base);
    err.base.error_exit = onError;
    err.base.output_message = onMessage;
    return &err.base;
}

} // namespace zarid::libjpeg
