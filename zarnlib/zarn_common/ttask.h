#pragma once
// A task of the timed task queue (ttaskThread). The queue owns every task
// posted to it and deletes it when the task leaves the queue.

class ttask {
public:
    virtual ~ttask() {}
    // Answers whether a repeating entry should run again.
    virtual bool run() = 0;
};
