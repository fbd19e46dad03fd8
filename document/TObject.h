// CTObject: the root of the timeline objects and the element properties.
#pragma once

// An identifier and a selected flag behind five virtual operations. Always deleted through the
// virtual destructor; how the identifier is assigned is the derived class's business.
class CTObject {
public:
    CTObject() = default;
    CTObject(const CTObject&) = default;
    CTObject& operator=(const CTObject&) = default;
    virtual ~CTObject() = default;

    virtual int GetID() const { return m_id; }
    // Does nothing here; elements draw a new identifier from their document.
    virtual int GenerateID() { return m_id; }
    virtual int IsSelected() const { return m_selected; }
    virtual void SetSelected(int selected) { m_selected = selected; }

protected:
    int m_id = 0;
    int m_selected = 0;
};
