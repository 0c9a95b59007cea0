#include "core/Host.h"

#include "core/PublicVariables.h"

namespace velmor {

void Progress::start(int64_t maximum) {
    maximum_ = maximum;
    value_ = 0;
    host_.setProgressRange(0, maximum);
    host_.setProgressValue(0);
    host_.setProgressCaption(pblObjectsDoneLabel + QString::number(value_) + u'/' +
                             QString::number(maximum_));
}

void Progress::tick(const QString& suffix, int64_t step) {
    value_ += step;
    host_.setProgressValue(value_);
    host_.setProgressCaption(pblObjectsDoneLabel + QString::number(value_) + u'/' +
                             QString::number(maximum_) + suffix);
    host_.yield();
}

void Progress::reset() {
    value_ = 0;
    host_.setProgressValue(0);
    host_.setProgressCaption(pblObjectsDoneLabel);
}

}  // namespace velmor
