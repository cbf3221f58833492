// SPDX-License-Identifier: MIT
// The image upload state machine of the emulated board.
#include "image_update.h"

#include <algorithm>
#include <cstring>

namespace horixsim {

namespace {

constexpr uint32_t kIdle = 0, kDownload = 1, kCrcRam = 2, kCrcFlash = 5, kFailed = 6;
constexpr size_t kBlock = 1024;
// An image without an announced length may still not grow without bound.
constexpr size_t kMaxImage = 16u << 20;

uint32_t LoadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

StoredImage MakeStored(const char version[4], uint32_t kind) {
    StoredImage s{};
    std::memcpy(s.version, version, 4);
    s.header[0] = LoadBe32(s.version);
    s.header[1] = kind;
    s.header[2] = 0;
    return s;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

ImageUpdate::ImageUpdate(int phaseMs) : phaseMs_(phaseMs) {
    stored_[0] = MakeStored("2.10", 0);
    stored_[1] = MakeStored("1.07", 1);
}

ImageUpdate::Job* ImageUpdate::Downloading(uint32_t kind) {
    for (Job& j : jobs_)
        if (j.kind == kind && !j.ended && !j.failed) return &j;
    return nullptr;
}

void ImageUpdate::Failed(uint32_t kind, uint32_t percent) {
    kind &= 1;
    // The rest of a transfer that has already failed keeps the failure as it was.
    if (outcome_[kind].state == kFailed && percent == 0) return;
    outcome_[kind] = UpdateState{kind, kFailed, percent};
    outcomeSeq_[kind] = ++seq_;
}

void ImageUpdate::Fail(Job& job, uint32_t percent) {
    job.failed = true;
    Failed(job.kind, percent);
}

bool ImageUpdate::Start(uint32_t kind, const uint32_t header[3], int64_t nowMs, int failAtPercent) {
    if (kind > 1) return false;
    Settle(nowMs);
    // A new start of the same kind replaces a download that never ended.
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                               [&](const Job& j) { return j.kind == kind && !j.ended; }),
                jobs_.end());
    outcome_[kind] = UpdateState{kind, kIdle, 0};
    outcomeSeq_[kind] = 0;
    Job job;
    job.kind = kind;
    std::memcpy(job.header, header, sizeof job.header);
    job.length = header[2];
    job.failAt = failAtPercent;
    jobs_.push_back(std::move(job));
    return true;
}

bool ImageUpdate::Data(uint32_t kind, const uint8_t* block, int64_t nowMs) {
    Settle(nowMs);
    Job* job = Downloading(kind);
    if (job == nullptr) {
        // A block nobody announced: the transfer is out of order.
        if (kind > 1) return false;
        Failed(kind);
        return true;
    }
    size_t limit = job->length ? (job->length + kBlock - 1) / kBlock * kBlock : kMaxImage;
    if (job->bytes.size() + kBlock > limit) {
        Fail(*job);
        return true;
    }
    if (job->bytes.empty()) {
        // The first block carries the file's header: anything else means blocks came out of order.
        for (int w = 0; w < 3; ++w) {
            if (LoadBe32(block + 4 * w) != job->header[w]) {
                Fail(*job);
                return true;
            }
        }
    }
    job->bytes.insert(job->bytes.end(), block, block + kBlock);
    if (job->failAt >= 0 && job->failAt < 20 && job->length) {
        uint32_t pct = static_cast<uint32_t>(std::min<uint64_t>(job->bytes.size(), job->length) * 20 / job->length);
        if (pct >= static_cast<uint32_t>(job->failAt)) Fail(*job, pct);
    }
    return true;
}

bool ImageUpdate::End(uint32_t kind, const uint8_t trailer[4], uint32_t trailerWord, int64_t nowMs) {
    Settle(nowMs);
    Job* job = Downloading(kind);
    if (job == nullptr) {
        if (kind > 1) return false;
        Failed(kind);
        return true;
    }
    // The announced length must have arrived whole, and its last 8 bytes must be the trailer.
    size_t len = job->length ? job->length : job->bytes.size();
    if (len < 20 || job->bytes.size() < len || std::memcmp(job->bytes.data() + len - 8, trailer, 4) != 0 ||
        LoadBe32(job->bytes.data() + len - 4) != trailerWord) {
        Fail(*job);
        return true;
    }
    if (job->failAt >= 0 && job->failAt < 20) {
        // Meant to fail while it arrived, and no announced length told how far it was.
        Fail(*job, static_cast<uint32_t>(job->failAt));
        return true;
    }
    job->bytes.resize(len);
    job->ended = true;
    job->doneAtMs = nowMs;
    return true;
}

void ImageUpdate::Cancel() {
    jobs_.clear();
    outcome_[0] = UpdateState{0, kIdle, 0};
    outcome_[1] = UpdateState{1, kIdle, 0};
    outcomeSeq_[0] = outcomeSeq_[1] = 0;
}

void ImageUpdate::Settle(int64_t nowMs) {
    // Finished and failed jobs leave the queue; the images that made it are stored.
    int64_t freeAt = 0;
    while (!jobs_.empty()) {
        Job& j = jobs_.front();
        if (j.failed) {
            jobs_.pop_front();
            continue;
        }
        if (!j.ended) break;
        int64_t begin = std::max(j.doneAtMs, freeAt);
        int64_t finish = begin + 4 * static_cast<int64_t>(phaseMs_);
        if (j.failAt >= 20) {
            // Programming goes from 20 % to 100 % in four phases: it stops where it was told to.
            finish = begin + (j.failAt - 20) * static_cast<int64_t>(phaseMs_) / 20;
            if (nowMs < finish) break;
            outcome_[j.kind] = UpdateState{j.kind, kFailed, static_cast<uint32_t>(j.failAt)};
            outcomeSeq_[j.kind] = ++seq_;
        } else {
            if (nowMs < finish) break;
            Store(j);
        }
        freeAt = finish;
        jobs_.pop_front();
        // The next image in the queue starts its phases when this one is done.
        if (!jobs_.empty() && jobs_.front().ended && jobs_.front().doneAtMs < finish)
            jobs_.front().doneAtMs = finish;
    }
}

void ImageUpdate::Store(const Job& j) {
    StoredImage s{};
    std::memcpy(s.header, j.header, sizeof s.header);
    std::memcpy(s.version, j.bytes.data(), 4);
    size_t n = j.bytes.size();
    s.crc = LoadBe32(j.bytes.data() + n - 4);
    s.calcCrc = Crc32(j.bytes.data(), n - 8);
    stored_[j.kind] = s;
    outcome_[j.kind] = UpdateState{j.kind, kCrcFlash, 100};
    outcomeSeq_[j.kind] = ++seq_;
}

bool ImageUpdate::InProgress(uint32_t kind, int64_t nowMs, UpdateState* out) const {
    // The image being programmed first, else the one downloading.
    for (const Job& j : jobs_) {
        if (!j.ended || (kind <= 1 && j.kind != kind)) continue;
        int64_t t = nowMs - j.doneAtMs;
        if (t < 0) t = 0;
        int64_t phase = phaseMs_ > 0 ? t / phaseMs_ : 3;
        if (phase > 3) phase = 3;
        int64_t within = phaseMs_ > 0 ? (t - phase * phaseMs_) * 20 / phaseMs_ : 19;
        uint32_t pct = static_cast<uint32_t>(std::min<int64_t>(20 + 20 * phase + within, 99));
        *out = UpdateState{j.kind, static_cast<uint32_t>(kCrcRam + phase), pct};
        return true;
    }
    for (const Job& j : jobs_) {
        if (j.ended || j.failed || (kind <= 1 && j.kind != kind)) continue;
        uint32_t pct = j.length ? static_cast<uint32_t>(std::min<uint64_t>(j.bytes.size(), j.length) * 20 / j.length) : 0;
        *out = UpdateState{j.kind, kDownload, pct};
        return true;
    }
    return false;
}

UpdateState ImageUpdate::State(int64_t nowMs) {
    Settle(nowMs);
    UpdateState s;
    if (InProgress(2, nowMs, &s)) return s;
    // Nothing in progress: a failed image stays in view until a new start of its kind, so that
    // the other image finishing later does not pass for the whole update succeeding.
    bool failed[2] = {outcome_[0].state == kFailed, outcome_[1].state == kFailed};
    if (failed[0] || failed[1]) {
        if (failed[0] && failed[1]) return outcomeSeq_[0] > outcomeSeq_[1] ? outcome_[0] : outcome_[1];
        return failed[0] ? outcome_[0] : outcome_[1];
    }
    if (outcomeSeq_[0] == 0 && outcomeSeq_[1] == 0) return UpdateState{0, kIdle, 0};
    return outcomeSeq_[0] > outcomeSeq_[1] ? outcome_[0] : outcome_[1];
}

UpdateState ImageUpdate::KindState(uint32_t kind, int64_t nowMs) {
    Settle(nowMs);
    kind &= 1;
    UpdateState s;
    if (InProgress(kind, nowMs, &s)) return s;
    return outcome_[kind];
}

}  // namespace horixsim
