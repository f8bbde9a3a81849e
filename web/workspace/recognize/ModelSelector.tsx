import MenuItem from "@mui/material/MenuItem";
import Select from "@mui/material/Select";
import type { ModelInfo } from "../../model/records";
import { modelEntries, modelEntryText } from "./recognizeRules";

export interface ModelSelectorProps {
  modelList: readonly ModelInfo[];
  selectedModelId: string;
  disabled: boolean;
  onSelect: (modelId: string) => void;
}

/** The recognition model drop-down; unavailable models show their status and cannot be chosen. */
export function ModelSelector({
  modelList,
  selectedModelId,
  disabled,
  onSelect,
}: ModelSelectorProps) {
  const entries = modelEntries(modelList);
  const known = entries.some((model) => model.id === selectedModelId);
  return (
    <Select
      fullWidth
      size="small"
      value={known ? selectedModelId : ""}
      disabled={disabled}
      inputProps={{ "aria-label": "选择识别模型" }}
      onChange={(event) => onSelect(event.target.value)}
    >
      {entries.map((model) => (
        // The drop-down reports changes only; picking the model already shown (the service's
        // default while nothing is stored) must store it too, or a later default would replace it.
        <MenuItem
          key={model.id}
          value={model.id}
          disabled={!model.available}
          onClick={model.id === selectedModelId ? () => onSelect(model.id) : undefined}
        >
          {modelEntryText(model)}
        </MenuItem>
      ))}
    </Select>
  );
}
