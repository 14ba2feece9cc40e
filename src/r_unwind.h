#ifndef TESSORA_R_UNWIND_H
#define TESSORA_R_UNWIND_H

#include <Rcpp.h>

#include <exception>

// Runs body() so that an R error raised inside it (an exhausted R heap, a
// warning turned into an error by options(warn = 2), a long vector where R
// wants a short one) unwinds our stack as an Rcpp::LongjumpException instead
// of jumping over destructors; the entry routine's error trap then resumes
// the R error once everything is released. R's own frames lie between
// body() and this function, so a C++ exception from body() is carried across
// them and rethrown here.
//
// A jump skips the destructors of body()'s own locals: whatever body() makes
// must be held by R's protection stack or by objects that outlive the call.
template <typename Body>
void r_unwind_protect(Body&& body) {
    struct Job {
        Body& body;
        std::exception_ptr failure;
    };
    Job job{body, nullptr};
    Rcpp::unwindProtect(
        [](void* data) -> SEXP {
            Job* job = static_cast<Job*>(data);
            try {
                job->body();
            } catch (...) {
                job->failure = std::current_exception();
            }
            return R_NilValue;
        },
        &job);
    if (job.failure) std::rethrow_exception(job.failure);
}

#endif
