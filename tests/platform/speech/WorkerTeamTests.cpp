// The engine's worker team under load from several callers at once: every
// part runs exactly once, a member's scratch space is never shared within a
// call, and members that went to sleep wake for new work.

#include "platform/speech/WorkerTeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace quorvel;

namespace {

// Runs one job of `parts` parts and checks it: each index once, no member
// used by two threads at the same time.
void runCheckedJob(WorkerTeam &team, int parts, WorkerTeam::Priority priority)
{
    std::vector<std::atomic_int> runs(static_cast<std::size_t>(parts));
    std::vector<std::atomic_bool> memberBusy(static_cast<std::size_t>(team.size()));
    std::atomic_int sharedMembers = 0;
    team.run(
        parts,
        [&](int index, int member) {
            if (memberBusy[std::size_t(member)].exchange(true))
                ++sharedMembers;
            ++runs[std::size_t(index)];
            memberBusy[std::size_t(member)] = false;
        },
        priority);
    for (int index = 0; index < parts; ++index)
        ASSERT_EQ(runs[std::size_t(index)].load(), 1) << "part " << index << " of " << parts;
    ASSERT_EQ(sharedMembers.load(), 0);
}

} // namespace

TEST(WorkerTeamTest, ConcurrentCallersOfBothPrioritiesGetEveryPartRunOnce)
{
    WorkerTeam team(4);
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 4; ++caller)
        callers.emplace_back([&team, caller] {
            const auto priority = caller % 2 ? WorkerTeam::Priority::Urgent : WorkerTeam::Priority::Normal;
            for (int job = 0; job < 500; ++job)
                runCheckedJob(team, 1 + (job * 7 + caller) % 13, priority);
        });
    for (auto &caller : callers)
        caller.join();
}

TEST(WorkerTeamTest, SplitCoversTheRangeWithoutOverlap)
{
    WorkerTeam team(3);
    for (const auto &[count, minimum] : {std::pair{1, 1}, {2, 1}, {10, 1}, {10, 4}, {1000, 7}, {5, 100}}) {
        std::vector<std::atomic_int> covered(static_cast<std::size_t>(count));
        team.split(
            count,
            [&](int begin, int end, int) {
                for (int i = begin; i < end; ++i)
                    ++covered[std::size_t(i)];
            },
            minimum, WorkerTeam::Priority::Urgent);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(covered[std::size_t(i)].load(), 1) << count << "/" << minimum << " at " << i;
    }
}

// Fixed blocks: the same edges on a team of any size, covering the range once.
TEST(WorkerTeamTest, BlocksHaveTheSameEdgesOnEveryTeam)
{
    const auto edgesOn = [](int teamSize, int count, int block) {
        WorkerTeam team(teamSize);
        std::mutex lock;
        std::set<std::pair<int, int>> edges;
        team.inBlocks(count, block, [&](int begin, int end, int) {
            const std::lock_guard locked(lock);
            edges.emplace(begin, end);
        });
        return edges;
    };
    for (const auto &[count, block] : {std::pair{1, 64}, {64, 64}, {1500, 64}, {1501, 100}}) {
        const auto edges = edgesOn(1, count, block);
        EXPECT_EQ(edgesOn(3, count, block), edges) << count << "/" << block;
        int next = 0;
        for (const auto &[begin, end] : edges) {
            EXPECT_EQ(begin, next) << count << "/" << block;
            EXPECT_EQ(end - begin, std::min(block, count - begin)) << count << "/" << block;
            next = end;
        }
        EXPECT_EQ(next, count);
    }
}

// Idle members look for work about a millisecond and then sleep: a job
// after a longer pause must wake them. The caller's own part waits until
// another member has taken the other one (it cannot take it itself), so a
// member that is never woken fails the round instead of the caller quietly
// doing everything.
TEST(WorkerTeamTest, MembersAsleepWakeForTheNextJob)
{
    WorkerTeam team(4);
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        std::atomic_bool takenElsewhere = false;
        const auto caller = std::this_thread::get_id();
        team.run(2, [&](int, int) {
            if (std::this_thread::get_id() != caller) {
                takenElsewhere = true;
                return;
            }
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!takenElsewhere && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        });
        EXPECT_TRUE(takenElsewhere.load()) << "round " << round;
    }
}
