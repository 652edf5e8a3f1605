#pragma once

#include "TableGridWindow.h"
#include "rating/PricingStructure.h"

namespace vk::rating {

// frmPricing, "Warranty Pricing Structure": the Pricing grid; closing it recomputes
// every plan's retail price.
class PricingWindow : public TableGridWindow {
    Q_OBJECT
public:
    explicit PricingWindow(AppContext& ctx, QWidget* parent = nullptr);

    QPushButton* cmdRebuild;  // developer mode only
    const PricingStructure::Outcome& lastOutcome() const { return m_outcome; }

protected:
    void closing() override;

private:
    PricingStructure m_pricing;
    PricingStructure::Outcome m_outcome;
};

} // namespace vk::rating
