#pragma once

// Splits a walk over many library records into parts run side by side. Such walks wait on
// memory (a lock and a few cold lines per record) far more than they compute, so parts on
// several cores finish sooner even when the machine is busy.
#include "core/sched.h"

#include <QThread>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace dj::dbase {

// Calls part(begin, end) for consecutive ranges covering [0, count), in at most eight parts
// of at least minPart items; the first part runs on the calling thread, the others on
// helpers that inherit its scheduling (they do a part of its job). Returns when all ended.
// Each part must write only its own items.
template <typename Part> void runInParts(size_t count, size_t minPart, const Part& part)
{
    const size_t partCount
        = std::clamp<size_t>(count / std::max<size_t>(minPart, 1), 1, size_t(std::clamp(QThread::idealThreadCount(), 1, 8)));
    std::vector<std::unique_ptr<QThread>> helpers;
    for (size_t p = 1; p < partCount; ++p) {
        helpers.emplace_back(QThread::create(part, count * p / partCount, count * (p + 1) / partCount));
        quvara::sched::startThread(helpers.back().get());
    }
    part(size_t(0), count / partCount);
    for (const auto& helper : helpers)
        helper->wait();
}

} // namespace dj::dbase
