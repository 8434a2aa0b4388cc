#pragma once

#include <QList>
#include <QStringList>

class ComponentInfo;

// Whether a self-check run brought every value of the output unit: the sub-queries that
// went unanswered and the fields that no answer held (an answer cut short, or none came).
// The self-check page and "kestrel-cli selfcheck" both judge a run by it. Pure.
class SelfCheckOutcome
{
public:
    // answered: the sub-queries the run had an answer to; results: the records the run
    // left (one when the output unit answered).
    SelfCheckOutcome(const QList<int> &answered, const QList<ComponentInfo *> &results);

    // Unanswered sub-queries, in the order they are sent.
    QList<int> missingSubQueries() const { return m_missing; }
    // The same as "<what it asks for> (<sub-code>)".
    QStringList missingNames() const;
    // Fields of the output unit no answer held, in record order, by their field names.
    QStringList unreportedFields() const { return m_unreported; }
    // No answer at all.
    bool nothingAnswered() const { return m_nothingAnswered; }
    // Every sub-query answered, every field reported, one record.
    bool complete() const;

private:
    QList<int> m_missing;
    QStringList m_unreported;
    bool m_oneRecord = false;
    bool m_nothingAnswered = true;
};
