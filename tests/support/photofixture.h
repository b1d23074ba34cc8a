#pragma once
// A folder tree of real photos and their variants for the search tests and
// the search benchmark, made once under the build tree. The photos come from
// the Debian package mate-backgrounds (debsamples.h); the variants are made with
// OpenCV, exiftool and ffmpeg. Several test processes may ask at once: a lock
// file serialises the making, a marker file says the tree is complete.

#include <fcntl.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "support/debsamples.h"
#include "support/testprocess.h"

namespace photofixture {

// Bump when the tree changes, so that an old tree is made again.
const char* const kVersion = "4";

struct tfilelock {
    explicit tfilelock(const std::string& path) : fd(open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644))
    {
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~tfilelock()
    {
        if (fd >= 0)
            close(fd);
    }
    int fd;
};

inline bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

inline bool run(const std::vector<std::string>& args, const char* workingDir = nullptr)
{
    return testsupport::runProcess(args, nullptr, workingDir) == 0;
}

// The folder holding the package's nature photos; empty with *why set when
// the package cannot be had (no network, no apt).
inline std::string naturePhotos(std::string* why)
{
    std::string package = testsupport::debianPackageFolder("mate-backgrounds");
    std::string nature = package + "/usr/share/backgrounds/mate/nature";
    if (package.empty() || !exists(nature + "/Dune.jpg")) {
        *why = "apt-get download mate-backgrounds failed (no network or no package lists)";
        return std::string();
    }
    return nature;
}

inline bool writeJpeg(const std::string& path, const cv::Mat& picture, int quality)
{
    return cv::imwrite(path, picture, { cv::IMWRITE_JPEG_QUALITY, quality });
}

inline cv::Mat resizedTo(const cv::Mat& picture, int width)
{
    cv::Mat out;
    int height = picture.rows * width / picture.cols;
    cv::resize(picture, out, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    return out;
}

inline bool copyFile(const std::string& from, const std::string& to)
{
    return testsupport::writeFile(to, testsupport::readFile(from));
}

// A still clip of `seconds` from a picture, and the same clip re-encoded.
inline bool makeClips(const std::string& picture, const std::string& clip, const std::string& reencoded)
{
    return run({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-loop", "1", "-i", picture, "-t", "7", "-r",
                 "10", "-vf", "scale=640:-2", "-c:v", "libx264", "-pix_fmt", "yuv420p", clip }) &&
           run({ "ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-c:v", "libx264", "-crf", "34",
                 "-pix_fmt", "yuv420p", reencoded });
}

inline bool makePictures(const std::string& nature, const std::string& tree)
{
    std::string pictures = tree + "/pictures", variants = tree + "/variants";
    run({ "mkdir", "-p", pictures, variants, tree + "/videos", tree + "/.Trash-1000/files" });
    // Two camera files kept as they are (EXIF included), three made smaller.
    if (!copyFile(nature + "/Dune.jpg", pictures + "/dune.jpg") ||
        !copyFile(nature + "/Storm.jpg", pictures + "/storm.jpg"))
        return false;
    cv::Mat garden = resizedTo(cv::imread(nature + "/Garden.jpg"), 1280);
    cv::Mat wood = resizedTo(cv::imread(nature + "/Wood.jpg"), 1280);
    cv::Mat ladybird = resizedTo(cv::imread(nature + "/LadyBird.jpg"), 1280);
    if (garden.empty() || wood.empty() || ladybird.empty())
        return false;
    bool ok = writeJpeg(pictures + "/garden.jpg", garden, 92) && writeJpeg(pictures + "/wood.jpg", wood, 92) &&
              writeJpeg(pictures + "/ladybird.jpg", ladybird, 92);
    ok = ok && copyFile(pictures + "/dune.jpg", variants + "/dune_copy.jpg");
    ok = ok && run({ "exiftool", "-q", "-Artist=variant", "-o", variants + "/storm_meta.jpg", pictures + "/storm.jpg" });
    ok = ok && writeJpeg(variants + "/garden_q40.jpg", garden, 40);
    ok = ok && writeJpeg(variants + "/wood_half.jpg", resizedTo(wood, 640), 90);
    int dx = ladybird.cols / 100, dy = ladybird.rows / 100;
    ok = ok && writeJpeg(variants + "/ladybird_crop.jpg",
                         ladybird(cv::Rect(dx, dy, ladybird.cols - 2 * dx, ladybird.rows - 2 * dy)).clone(), 92);
    cv::Mat turned;
    cv::rotate(garden, turned, cv::ROTATE_90_CLOCKWISE);
    ok = ok && writeJpeg(variants + "/garden_rot90.jpg", turned, 92);
    return ok;
}

inline bool makeOddEntries(const std::string& tree)
{
    std::mt19937 random(11);
    std::string noise(20000, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    bool ok = testsupport::writeFile(tree + "/variants/broken.jpg", noise);
    ok = ok && copyFile(tree + "/pictures/dune.jpg", tree + "/.Trash-1000/files/dune_trashed.jpg");
    ok = ok && symlink(".", (tree + "/loop").c_str()) == 0;
    ok = ok && symlink("pictures/dune.jpg", (tree + "/link.jpg").c_str()) == 0;
    return ok;
}

inline bool makeSameNameTree(const std::string& nature, const std::string& root)
{
    run({ "mkdir", "-p", root + "/x", root + "/y" });
    cv::Mat storm = resizedTo(cv::imread(nature + "/Storm.jpg"), 640);
    return !storm.empty() && writeJpeg(root + "/x/a.jpg", storm, 90) && writeJpeg(root + "/y/A.JPG", storm, 90) &&
           writeJpeg(root + "/b.jpg", storm, 90);
}

// The fixture's root folder; empty with *why set when it cannot be made.
// Layout under <root>/tree: pictures/ (dune, storm: camera files; garden,
// wood, ladybird: made smaller), variants/ (dune_copy: exact copy;
// storm_meta: one more EXIF tag; garden_q40: saved again at quality 40;
// wood_half: half size; ladybird_crop: 1 % off each side; garden_rot90:
// turned 90 degrees; broken.jpg: noise), videos/ (wood_clip.mp4, a still
// clip of wood, and wood_clip_reencoded.mp4), .Trash-1000/files/ (a copy of
// dune), loop -> ".", link.jpg -> pictures/dune.jpg. Under <root>/samename:
// x/a.jpg, y/A.JPG and b.jpg, one picture.
inline std::string searchFixture(std::string* why)
{
    std::string base = std::string(ZARN_TEST_BINARY_DIR) + "/testdata";
    mkdir(base.c_str(), 0755);
    tfilelock lock(base + "/searchfixture.lock");
    std::string root = base + "/searchfixture";
    std::string marker = root + "/ready-" + kVersion;
    if (exists(marker))
        return root;
    std::string nature = naturePhotos(why);
    if (nature.empty())
        return std::string();
    if (!testsupport::haveProgram("ffmpeg") || !testsupport::haveProgram("exiftool")) {
        *why = "ffmpeg or exiftool missing";
        return std::string();
    }
    run({ "rm", "-rf", root });
    std::string tree = root + "/tree";
    bool ok = makePictures(nature, tree) &&
              makeClips(tree + "/pictures/wood.jpg", tree + "/videos/wood_clip.mp4",
                        tree + "/videos/wood_clip_reencoded.mp4") &&
              makeOddEntries(tree) && makeSameNameTree(nature, root + "/samename");
    if (!ok) {
        *why = "making the variants failed";
        return std::string();
    }
    testsupport::writeFile(marker, "");
    return root;
}

} // namespace photofixture
