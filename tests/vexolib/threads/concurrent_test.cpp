/*
 * Computes image hashes, a similarity and parsed media facts once on one thread, then has four
 * threads repeat the same calls on the same inputs. The single-threaded answers are the reference,
 * and each difference is counted per worker. The shared inputs are only read while the workers
 * run, so a mismatch points to state shared inside the measured functions.
 */
#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <thread>
#include <vector>
#include "support/exifbuilder.h"
#include "vexolib/mediafacts/exifreader.h"
#include "vexolib/mediafacts/tmediainfoitem.h"
#include "vexolib/compare/vexofuns.h"

// The search workers hash, compare and read facts on every processor at
// once; none of it may share state.
TEST(ConcurrentMeasures, WorkersGetTheSameAnswers)
{
    cv::Mat a(64, 64, CV_8UC3), b(64, 64, CV_8UC3);
    cv::randu(a, 0, 255);
    cv::randu(b, 0, 255);
    const timagehash hashA = calculateImageHash(a, IMAGE_HASH_DCT);
    const timagehash hueA = calculateImageHash(a, IMAGE_HASH_HUE_SAT);
    const cv::Scalar similarity = getMSSIM(a, b);
    testsupport::tiffBuilder block(true);
    block.add(testsupport::tiffBuilder::IFD0, 0x0112, EXIF_SHORT, { 6 });
    const std::string jpeg = testsupport::jpegWithExif(block.build());

    const int threads = 4;
    // One slot for each worker, sized before the threads start: no two threads write the same
    // element, so the counts need no lock.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // A comparison adds 1 when the answers differ and 0 when they agree.
                mismatches[size_t(t)] += calculateImageHash(a, IMAGE_HASH_DCT) != hashA;
                mismatches[size_t(t)] += calculateImageHash(a, IMAGE_HASH_HUE_SAT) != hueA;
                // The similarity must match exactly, without a tolerance, since the same input
                // takes the same calculation.
                mismatches[size_t(t)] += getMSSIM(a, b) != similarity;
                tmediainfoitem item;
                mismatches[size_t(t)] += !item.fromJson("{\"du\":12,\"r\":90,\"v\":1}") || item.m_rotation != 90;
                int code = 0;
                texififdtables tables = exif_readIfdTablesFromMemory(reinterpret_cast<const uint8_t*>(jpeg.data()),
                                                                     int64_t(jpeg.size()), &code);
                mismatches[size_t(t)] += code != 1;
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "worker " << t;
}
