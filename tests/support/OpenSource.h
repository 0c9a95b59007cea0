#pragma once

// A generator run in a test as the driver starts one: the database opened from the engine
// once, and the identifiers made for it.

#include "core/Convert.h"

namespace velmor::test {

struct OpenSource {
    OpenSource(dao::DBEngine& engine, const QString& path) : source(engine, path) {}
    Context context(Host& host, const RunState& run) {
        return Context{host, source.path(), source.database(), source.names(), run};
    }
    Source source;
};

}  // namespace velmor::test
