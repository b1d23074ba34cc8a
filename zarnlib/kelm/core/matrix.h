#pragma once
// Handle on a heap-held kit matrix, as views, drawables and layers keep their
// transforms. A new handle owns a new identity matrix; a handle made over a
// caller's matrix borrows it and never deletes it.

#include "gk/matrix.h"

namespace kelm {

class Matrix {
public:
    Matrix() : m_matrix(new gk::Matrix()), m_owned(true) {}
    explicit Matrix(gk::Matrix* borrowed) : m_matrix(borrowed), m_owned(false) {}
    ~Matrix()
    {
        if (m_owned)
            delete m_matrix;
    }
    Matrix(const Matrix&) = delete;
    Matrix& operator=(const Matrix&) = delete;

    gk::Matrix* get() const { return m_matrix; }
    gk::Matrix* operator->() const { return m_matrix; }
    gk::Matrix& operator*() const { return *m_matrix; }
    bool isOwned() const { return m_owned; }

private:
    gk::Matrix* m_matrix { nullptr };
    bool m_owned { false };
};

} // namespace kelm
