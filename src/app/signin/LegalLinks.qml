import QtQuick
import QtQuick.Controls
import Quorvel

// "Privacy Policy · Terms of Use": each opens its address in the web browser.
// A link whose address is not configured as a web address is left out; an
// alert says so when no browser could be started.
Row {
    id: row

    spacing: 6

    // The links' state (tests reach it here).
    property alias view: links

    LegalLinksModel {
        id: links
    }

    component LegalLink: TextLink {
        id: link
        property url address

        visible: address.toString() !== ""
        color: AppTheme.secondaryText
        font.pixelSize: 11
        onActivated: links.open(link.address)
    }

    LegalLink {
        id: privacyLink
        objectName: "privacyPolicyLink"
        text: qsTr("Privacy Policy")
        address: links.privacyPolicyUrl
    }
    Label {
        visible: privacyLink.visible && termsLink.visible
        text: "·"
        color: AppTheme.secondaryText
        font.pixelSize: 11
    }
    LegalLink {
        id: termsLink
        objectName: "termsOfUseLink"
        text: qsTr("Terms of Use")
        address: links.termsOfUseUrl
    }

    Alert {
        objectName: "legalLinkAlert"
        title: qsTr("Cannot Open the Link")
        message: links.alertMessage
        presented: links.isAlertPresented
        onDismissed: links.isAlertPresented = false
    }
}
