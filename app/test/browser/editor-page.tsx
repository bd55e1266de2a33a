import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { ItemEditor } from "../../src/features/studio/editor/ItemEditor.tsx";
import { createPresenterStore } from "../../src/state/store/index.ts";
import { PresenterStoreContext } from "../../src/state/store/react.ts";
import { MemoryPlatform } from "../../src/state/testing/memory-platform.ts";

// The item editor on the in-memory platform, signed in to a real library server: the test calls
// `editorPage.open` with the server, the account and the item to edit.

export interface EditorPage {
  open(baseUrl: string, email: string, password: string, itemId: string): Promise<string>;
}

const editorPage: EditorPage = {
  async open(baseUrl, email, password, itemId) {
    const store = createPresenterStore({ platform: new MemoryPlatform(), baseUrl });
    await store.booted;
    const outcome = await store.signIn(email, password, "Studio test");
    createRoot(document.getElementById("root")!).render(
      <PresenterStoreContext.Provider value={store}>
        <ItemEditor itemId={itemId} onClose={() => document.body.setAttribute("data-closed", "true")} />
      </PresenterStoreContext.Provider>,
    );
    return outcome;
  },
};
Object.assign(window, { editorPage });
