#pragma once
// A folder of pictures that the server keeps itself: <root>/<kind>/<folderId>, such as the cover
// posters of a files base or the photos of a performer base. The folder id and every picture
// name must be one path element, so no request can place or remove a file anywhere else.
#include <string>

#include "utils/Error.h"

namespace utils {

class ImageFolder {
public:
    // root: the configured picture root (system.filePath); kind: "resCoverPoster", "performerFace".
    static Result<ImageFolder> Of(const std::string& root, const std::string& kind, const std::string& folderId);

    const std::string& path() const { return path_; }
    // Stores the data-URL picture as `name` (SaveBase64AsImage rules; folders made as needed).
    Error save(const std::string& name, const std::string& dataUrl) const;
    // Removes the picture `name`; a missing file is no error, and a folder is never removed.
    Error remove(const std::string& name) const;
    // Moves the picture `name` into `target` under the same name, making the target folder (0755)
    // when it is missing; a missing picture is no error.
    Error moveTo(const std::string& name, const ImageFolder& target) const;

private:
    explicit ImageFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace utils
