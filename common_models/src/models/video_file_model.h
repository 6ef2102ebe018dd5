/*
 * Declares the record for one video file: field-wise copyWith, defaulted equality, JSON
 * conversion, and a hash usable by both Qt and standard containers.
 */
#pragma once

#include "json_read.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>

namespace tavlin {

// One video file of the served folder.
struct VideoFileModel {
    QString path;
    qint64 size = 0;
    double duration = 0.0;
    QString thumbnail;

    struct Changes {
        std::optional<QString> path;
        std::optional<qint64> size;
        std::optional<double> duration;
        std::optional<QString> thumbnail;
    };
    VideoFileModel copyWith(const Changes& c) const;

    bool operator==(const VideoFileModel&) const = default;

    Json toJson() const;
    static VideoFileModel fromJson(const Json& json);
};

std::size_t qHash(const VideoFileModel& file, std::size_t seed = 0) noexcept;

} // namespace tavlin

// Lets the record key std::unordered_set and similar containers by forwarding to qHash with seed
// 0.
template <>
struct std::hash<tavlin::VideoFileModel> {
    std::size_t operator()(const tavlin::VideoFileModel& file) const noexcept { return tavlin::qHash(file); }
};
